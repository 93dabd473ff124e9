/* Minimal program whose entry point returns the first byte of a volatile string. */
static const char* volatile name = "ztpack identity test stub";
int __stdcall WinMainCRTStartup(void) { return name[0]; }
