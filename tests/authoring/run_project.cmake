# Checks one project (no error and no warning), builds it to every target (an image, the
# native program, and, where they were built, the DOS program and the web page) and renders
# it, then shows that a built intro runs the same frames as the project itself. With FROM, the
# project is the example of that name, and `marquee new --from` it must make the same data set:
#   cmake -DMARQUEE=... -DPLAYER=... -DWORK=DIR (-DPROJECT=DIR [-DFROM=NAME] | -DNEW=ON)
#         -P run_project.cmake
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

execute_process(COMMAND ${MARQUEE} check ${PROJECT} RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "no errors\n$")
  message(FATAL_ERROR "${PROJECT} does not check clean (${code}):\n${out}\n${err}")
endif()
run(${MARQUEE} build ${PROJECT} -o ${WORK}/x.mqi)
run(${MARQUEE} render ${WORK}/x.mqi --seconds 20)

# The DOS program and the web page template sit beside marquee when their builds ran.
get_filename_component(tools ${MARQUEE} DIRECTORY)
if(EXISTS ${tools}/dosintro.exe)
  run(${MARQUEE} build ${PROJECT} -o ${WORK}/INTRO.EXE)
  run(${MARQUEE} check ${WORK}/INTRO.EXE)
else()
  message(STATUS "no ${tools}/dosintro.exe: the DOS target is not built here")
endif()
if(EXISTS ${tools}/marquee_web.html)
  run(${MARQUEE} build ${PROJECT} -o ${WORK}/intro.html)
  file(READ ${WORK}/intro.html page LIMIT 200)
  if(NOT page MATCHES "<!DOCTYPE html>|<!doctype html>|<html")
    message(FATAL_ERROR "${WORK}/intro.html is no web page")
  endif()
else()
  message(STATUS "no ${tools}/marquee_web.html: the web target is not built here")
endif()

if(FROM)
  run(${MARQUEE} new ${WORK}/from --from ${FROM})
  run(${MARQUEE} check -q ${WORK}/from)
  run(${MARQUEE} build -q ${WORK}/from -o ${WORK}/from.mqi)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/x.mqi ${WORK}/from.mqi
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "marquee new --from ${FROM} makes another data set than the example")
  endif()
endif()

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
