/* A library of realistic shape for timing loads: a few hundred exported
   functions, thousands of absolute pointers (base relocations) and imports
   from several system libraries. */
#include <windows.h>

/* Tables of macro calls, laid out by hand: the formatter has no stable layout for them. */
/* clang-format off */
#define FUNCTION(n) __declspec(dllexport) int Function##n(int x) { return x * (n + 1) + (n); }
#define TEN(n) FUNCTION(n##0) FUNCTION(n##1) FUNCTION(n##2) FUNCTION(n##3) FUNCTION(n##4) \
               FUNCTION(n##5) FUNCTION(n##6) FUNCTION(n##7) FUNCTION(n##8) FUNCTION(n##9)
#define HUNDRED(n) TEN(n##0) TEN(n##1) TEN(n##2) TEN(n##3) TEN(n##4) \
                   TEN(n##5) TEN(n##6) TEN(n##7) TEN(n##8) TEN(n##9)
HUNDRED(1)
HUNDRED(2)
HUNDRED(3)

#define REF(n) Function##n,
#define REF_TEN(n) REF(n##0) REF(n##1) REF(n##2) REF(n##3) REF(n##4) \
                   REF(n##5) REF(n##6) REF(n##7) REF(n##8) REF(n##9)
#define REF_HUNDRED(n) REF_TEN(n##0) REF_TEN(n##1) REF_TEN(n##2) REF_TEN(n##3) REF_TEN(n##4) \
                       REF_TEN(n##5) REF_TEN(n##6) REF_TEN(n##7) REF_TEN(n##8) REF_TEN(n##9)
#define REF_ALL REF_HUNDRED(1) REF_HUNDRED(2) REF_HUNDRED(3)
/* clang-format on */
typedef int (*Function)(int);
/* 300 pointers a table, 16 tables: 4800 relocations. */
static Function volatile tables[16][300] = {{REF_ALL}, {REF_ALL}, {REF_ALL}, {REF_ALL}, {REF_ALL}, {REF_ALL},
                                            {REF_ALL}, {REF_ALL}, {REF_ALL}, {REF_ALL}, {REF_ALL}, {REF_ALL},
                                            {REF_ALL}, {REF_ALL}, {REF_ALL}, {REF_ALL}};

__declspec(dllexport) int CallThroughTable(int table, int index, int x) { return tables[table][index](x); }

__declspec(dllexport) unsigned long TouchImports(void)
{
    return GetCurrentProcessId() + GetTickCount() + (unsigned long)GetDesktopWindow() +
           (unsigned long)GetStockObject(WHITE_BRUSH) + (unsigned long)GetLastError();
}

BOOL WINAPI BenchEntry(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    (void)module;
    (void)reason;
    (void)reserved;
    return TRUE;
}
