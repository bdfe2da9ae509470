// The shipped program's ends for what it does not catch. The runtime's own
// terminate handler writes the demangled type of the exception to a console
// that a windowed program does not have, and brings a demangler and formatted
// output of some hundred KB along; its throwing helpers bring the standard
// exception classes, and the strings, locale and formatting those carry, some
// 40 KB more. The end is the same either way: the program catches nothing.
#include <windows.h>

#include <bits/functexcept.h>
#include <cstdlib>

namespace {

[[noreturn]] void End()
{
    // An allocation that failed or a length past a limit (at start-up, in
    // the program-wide objects) ends here, and leaves a line for the debugger.
    OutputDebugStringA("Tamvoril: ended by an exception nothing caught\n");
    std::abort();
}

} // namespace

namespace __gnu_cxx {

void __verbose_terminate_handler() { End(); }

} // namespace __gnu_cxx

namespace std {

void __throw_bad_alloc() { End(); }
void __throw_bad_array_new_length() { End(); }
void __throw_length_error(const char*) { End(); }
void __throw_logic_error(const char*) { End(); }
void __throw_out_of_range(const char*) { End(); }
void __throw_out_of_range_fmt(const char*, ...) { End(); }
void __throw_invalid_argument(const char*) { End(); }

} // namespace std
