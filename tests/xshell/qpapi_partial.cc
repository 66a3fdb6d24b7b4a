// A platform library with its start-up entry point but without the table entry points.
extern "C" void XShellQpapiInit() {}
