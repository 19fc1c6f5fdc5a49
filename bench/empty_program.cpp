// A Windows program that does nothing, linked as namefit.exe is: under wine,
// the time of wine's own start, which the bench takes off namefit.exe's runs.
int main() { return 0; }
