/* The stand-in product: a real Windows program that says which product it stands for.
   Declared by hand instead of <windows.h>, which alone takes over a second to compile. */
__declspec(dllimport) int __stdcall MessageBoxA(void* owner, const char* text, const char* caption, unsigned type);

int __stdcall WinMain(void* instance, void* previous, char* command_line, int show)
{
    (void)instance;
    (void)previous;
    (void)command_line;
    (void)show;
    MessageBoxA(0, DEMO_PRODUCT " " DEMO_VERSION "\n\nLiros demo build", DEMO_PRODUCT, 0x40 /* MB_ICONINFORMATION */);
    return 0;
}
