# Checks, builds and renders one project, then shows that a built intro runs the same frames as
# the project itself:
#   cmake -DMARQUEE=... -DPLAYER=... -DWORK=DIR (-DPROJECT=DIR | -DNEW=ON) -P run_project.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "failed (${code}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

if(NEW)
  set(PROJECT ${WORK}/new_project)
  run(${MARQUEE} new ${PROJECT})
  # A second `new` into the same folder must refuse and leave it alone.
  execute_process(COMMAND ${MARQUEE} new ${PROJECT} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
  if(code EQUAL 0)
    message(FATAL_ERROR "marquee new wrote into a folder that was not empty")
  endif()
endif()

run(${MARQUEE} check ${PROJECT})
run(${MARQUEE} build ${PROJECT} -o ${WORK}/x.mqi)
run(${MARQUEE} render ${WORK}/x.mqi --seconds 20)

# build, then render the built program; and render the project: the same frames.
run(${MARQUEE} build ${PROJECT} -o ${WORK}/built_intro --player ${PLAYER})
run(${MARQUEE} render ${WORK}/built_intro --seconds 6 --every 35 --frames ${WORK}/from_intro)
run(${MARQUEE} render ${PROJECT} --seconds 6 --every 35 --frames ${WORK}/from_project)
file(GLOB frames RELATIVE ${WORK}/from_project ${WORK}/from_project/*.png)
list(LENGTH frames count)
if(count LESS 5)
  message(FATAL_ERROR "only ${count} frames rendered")
endif()
# The start screen (the text frames before the first graphics one) lists each under its own
# name and size, so the two differ there; the intro's own frames are the same.
list(SORT frames)
set(started OFF)
set(compared 0)
foreach(f ${frames})
  file(READ ${WORK}/from_project/${f} size OFFSET 16 LIMIT 8 HEX)
  if(NOT size STREQUAL "000002d000000190")  # not 720x400: the intro's picture is up
    set(started ON)
  endif()
  if(NOT started)
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/from_project/${f} ${WORK}/from_intro/${f}
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "frame ${f} differs between the built intro and the project")
  endif()
  math(EXPR compared "${compared} + 1")
endforeach()
if(compared LESS 5)
  message(FATAL_ERROR "only ${compared} frames of the intro compared")
endif()
