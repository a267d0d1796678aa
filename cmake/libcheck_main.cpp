// The program that links one SDL-free library whole (see cmake/libraries.cmake).
int main() { return 0; }
