// The process entry: everything happens in run(), which never returns.
namespace ivlora {
[[noreturn]] void run();
}

int main() { ivlora::run(); }
