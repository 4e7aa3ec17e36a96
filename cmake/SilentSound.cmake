# Included by CTest before it runs the tests (see CMakeLists.txt): the tests
# inherit CTest's environment, so every one of them plays into OpenAL Soft's
# null back end.
set(ENV{ALSOFT_DRIVERS} null)
