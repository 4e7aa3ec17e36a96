// Linked into every program of the sanitizer build only. SDL loads the GL and
// EGL stack with dlopen and unloads it again when video stops; what those
// libraries keep for the life of the process is then reported as leaked from
// an unknown module, which no suppression by library name can match. Keeping
// every loaded library in place until the process ends leaves their names on
// the leak reports, where the suppressions file matches them.
extern "C" int dlclose(void*)
{
    return 0;
}
