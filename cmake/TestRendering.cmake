# Included by CTest before it runs the tests (see CMakeLists.txt), like
# SilentSound.cmake. The games the whole-program tests start draw through
# Mesa's software renderer as fast as it lets them (the game waits for no
# vertical retrace): with llvmpipe's rasterizer threads, one per processor,
# a game kept three threads busy, most of the run's processor time, while its
# race went on in real time all the same. Drawing in the game's own thread
# (LP_NUM_THREADS=0) draws the same pictures and leaves the other processor
# to the tests beside it: a menu-to-finish run took the same 48 s in 50
# processor-seconds instead of 79, and the sanitized half's tests on two
# processors 787 s in 1,355 processor-seconds instead of 879 s in 1,492. A
# caller's own setting is kept.
if(NOT DEFINED ENV{LP_NUM_THREADS})
  set(ENV{LP_NUM_THREADS} 0)
endif()
