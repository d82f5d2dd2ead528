// Linked with one layer whole and only the layers it may use
// (src/CMakeLists.txt): it exists to fail to link when a layer reaches up.
int main() { return 0; }
