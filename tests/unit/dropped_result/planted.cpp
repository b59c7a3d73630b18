// Compiled by dropped_result/check with one of the cases below: each DROP_ case must fail the
// build, the handled forms must not (so a failure is the dropped Result, not a broken file).
#include "shell/core/error.hpp"

Result<int> parse();
Result<> save();

struct Store {
    Result<> write();
} store;

void caller() {
#if defined(DROP_VALUE)
    parse();
#elif defined(DROP_VOID)
    save();
#elif defined(DROP_MEMBER)
    store.write();
#elif defined(DROP_LAMBDA)
    [] { return save(); }();
#else
    if (auto n = parse(); !n) return;
    if (!save()) return;
    (void)store.write();  // dropped on purpose, and said so
#endif
}
