// The fuzz build compiles UBSan in its recovering mode; every fuzzer links this so that the
// first undefined behaviour ends the run as a crash that libFuzzer records, as it does in the
// test build.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
