// The entry point of the layer checks: nothing runs; the link is the test.
int main() { return 0; }
