// A shared library that stands in for the window or image library under its
// name but has none of its functions.
extern "C" int display_stub_library_marker() {
    return 0;
}
