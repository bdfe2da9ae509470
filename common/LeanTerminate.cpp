// The shipped program's terminate handler. The runtime's own writes the
// demangled type of the exception to a console that a windowed program does
// not have, and brings a demangler and formatted output of some hundred KB
// along; the end is the same either way.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

} // namespace __gnu_cxx
