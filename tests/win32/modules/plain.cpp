// Test module without an entry point; several test modules share it and
// differ only in their resources and file names.
extern "C" __attribute__((visibility("default"))) int plain_answer() { return 7; }
