/* Runs under Wine (built with mingw-w64): prints what WideCharToMultiByte with no flags,
   the conversion the Windows program uses, makes of every UTF-16 code unit in the ANSI code
   page 1250 and the OEM code page 852, one line each: "<page> <unit, hex> <bytes, hex>...".
   A last line per page shows a surrogate pair: "<page> pair <bytes>". */
#include <stdio.h>
#include <windows.h>

int main(void) {
  const UINT pages[2] = {1250, 852};
  for (int p = 0; p < 2; ++p) {
    char out[8];
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
      const WCHAR w = (WCHAR)unit;
      const int n = WideCharToMultiByte(pages[p], 0, &w, 1, out, sizeof out, NULL, NULL);
      printf("%u %04X", pages[p], unit);
      for (int i = 0; i < n; ++i) printf(" %02X", (unsigned char)out[i]);
      printf("\n");
    }
    const WCHAR pair[2] = {0xD83D, 0xDE00};
    const int n = WideCharToMultiByte(pages[p], 0, pair, 2, out, sizeof out, NULL, NULL);
    printf("%u pair", pages[p]);
    for (int i = 0; i < n; ++i) printf(" %02X", (unsigned char)out[i]);
    printf("\n");
  }
  return 0;
}
