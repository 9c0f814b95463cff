// Entry point: everything lives in the program library so tests can link it.
int MurantixMain(int argc, char** argv);

int main(int argc, char** argv) { return MurantixMain(argc, argv); }
