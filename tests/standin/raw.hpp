#pragma once
// A bare TLS server on 127.0.0.1 that keeps the bytes of each request exactly as they came, for
// tests of what a client puts on the wire. After a whole request (head, and a body as long as
// its Content-Length) it sends fixed reply bytes, or, with none, closes without a byte.
#include <memory>
#include <string>
#include <vector>

namespace standin {

struct RawServer;
// Throws std::runtime_error when it cannot listen. Stops when the last pointer goes.
std::shared_ptr<RawServer> start_raw(std::string reply);
std::string origin(const RawServer& server);  // "https://127.0.0.1:PORT"
int accepted(const RawServer& server);        // TCP connections, whether or not they sent anything
// The bytes each request came as, in order of arrival.
std::vector<std::string> received(const RawServer& server);

}  // namespace standin
