// The start-up yardstick: a C++ program that does nothing.
int main() { return 0; }
