#pragma once
// Final statuses around the client and server error range (400 to 599), and whether a request
// fails on them. A redirect without a target is not followed, so its status is final too.
namespace status_edges {

struct Edge {
    int status;
    bool fails;
};

inline constexpr Edge edges[] = {
    {200, false}, {299, false}, {300, false}, {302, false}, {399, false}, {400, true},
    {404, true},  {500, true},  {599, true},  {600, false}, {999, false},
};

}  // namespace status_edges
