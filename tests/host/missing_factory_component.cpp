// A component library whose list names a factory it does not export.
extern "C" __attribute__((visibility("default"))) const char** getComponentList() {
  static const char* list[2];
  list[0] = "create_Phantom Phantom";
  list[1] = nullptr;
  return list;
}
