# Builds the sample content: pictures drawn with ImageMagick, variant files
# and packs made with vrftool, and the pack list of a data folder.
#   cmake -DVRFTOOL=... -DCONVERT=... -DFONT=... -DSRC=<variants> -DOUT=<dir> -P MakeSamplePacks.cmake
# Variant folder v0 is the built-in variant (pack 0, variant 0); v1..v5 are
# variants 1..5 of pack 1; y1..y5 are variants 1..5 of pack 2, in the 2022
# format. OUT receives
#   EGE/Pack<N>/<K>.vrf              plain variant files, as the content server serves them
#   Variants/EGE/Pack<N>/<K>.vrfp    installed packs, as in the station's data folder
#   Variants.ini                     the pack list naming them
#   src/<folder>/                    the authoring folders, pictures and spoken
#                                    interview questions included

foreach(v VRFTOOL CONVERT SRC OUT)
  if(NOT ${v})
    message(FATAL_ERROR "MakeSamplePacks: ${v} not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${err}")
  endif()
endfunction()

# The largest point size up to the given one at which the caption's widest
# line fits into a picture of the given width with a margin of 20 pixels
# each side, measured with the font the caption is drawn in. ImageMagick
# reads "%" in a text as an escape and a leading "@" as a file name, so a
# caption may hold neither.
function(fitting_pointsize out caption points width what)
  if(caption MATCHES "%" OR caption MATCHES "^@")
    message(FATAL_ERROR "${what}: a caption may not contain % or begin with @: ${caption}")
  endif()
  execute_process(
      COMMAND ${CONVERT} -font "${FONT}" -pointsize ${points} -stroke black -strokewidth 1
          "label:${caption}" -format "%w" info:
      RESULT_VARIABLE rc OUTPUT_VARIABLE drawn ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT drawn MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${what}: cannot measure the caption (${rc}): ${err}")
  endif()
  math(EXPR room "${width} - 40")
  if(drawn GREATER room)
    math(EXPR points "${points} * ${room} / ${drawn}")
  endif()
  if(points LESS 14)
    message(FATAL_ERROR "${what}: the caption is too long for the picture: ${caption}")
  endif()
  set(${out} ${points} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${OUT}")
set(work "${OUT}/src")

set(shapes
  "circle 120,120 180,170"
  "rectangle 60,60 260,200"
  "ellipse 480,140 110,60 0,360"
  "polygon 80,300 220,120 360,300"
  "roundrectangle 380,220 600,360 20,20"
  "circle 520,110 560,160")

# folder:pack:variant
set(variants v0:0:0 v1:1:1 v2:1:2 v3:1:3 v4:1:4 v5:1:5 y1:2:1 y2:2:2 y3:2:3 y4:2:4 y5:2:5)
set(i 0)
foreach(entry IN LISTS variants)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 folder)
  list(GET parts 1 pack)
  list(GET parts 2 number)
  set(dir "${work}/${folder}")
  file(MAKE_DIRECTORY "${dir}")
  file(GLOB texts "${SRC}/${folder}/*.txt")
  file(COPY ${texts} DESTINATION "${dir}")
  # Task 2's page numbers its lines itself ("1)" + the line).
  foreach(list questions points)
    if(EXISTS "${SRC}/${folder}/${list}.txt")
      file(STRINGS "${SRC}/${folder}/${list}.txt" lines ENCODING UTF-8)
      foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9]+\\)")
          message(FATAL_ERROR "${folder}/${list}.txt: a line starts with its own number: ${line}")
        endif()
      endforeach()
    endif()
  endforeach()
  file(STRINGS "${SRC}/${folder}/pictures.txt" rows ENCODING UTF-8)
  set(n 0)
  foreach(row IN LISTS rows)
    if(row MATCHES "^#" OR row STREQUAL "")
      continue()
    endif()
    if(NOT row MATCHES "^([^|]+)\\|([^|]+)\\|([^|]+)\\|([^|]+)\\|(.+)$")
      message(FATAL_ERROR "bad picture line in ${folder}: ${row}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(size "${CMAKE_MATCH_2}")
    set(top "${CMAKE_MATCH_3}")
    set(bottom "${CMAKE_MATCH_4}")
    string(REPLACE "^" "\n" caption "${CMAKE_MATCH_5}")
    math(EXPR s1 "(${i} + ${n}) % 6")
    math(EXPR s2 "(${i} * 2 + ${n} + 3) % 6")
    list(GET shapes ${s1} shape1)
    list(GET shapes ${s2} shape2)
    set(args -size ${size} "gradient:${top}-${bottom}"
        -fill "#ffffff80" -draw "${shape1}"
        -fill "#00000040" -draw "${shape2}")
    if(FONT)
      if(name STREQUAL "task2.jpg")
        set(points 40)
        set(place -gravity center)
      else()
        set(points 30)
        set(place -gravity south)
      endif()
      string(REGEX MATCH "^[0-9]+" width "${size}")
      fitting_pointsize(points "${caption}" ${points} ${width} "${folder}/${name}")
      list(APPEND args -font "${FONT}" -pointsize ${points} ${place}
          -fill white -stroke black -strokewidth 1 -annotate +0+20 "${caption}")
    endif()
    run(${CONVERT} ${args} -strip -quality 85 "${dir}/${name}")
    math(EXPR n "${n} + 1")
  endforeach()

  if(EXISTS "${dir}/format.txt")
    # The interview questions, spoken once here so that both outputs below
    # carry the same audio.
    run("${VRFTOOL}" speak "${dir}")
  endif()
  file(MAKE_DIRECTORY "${OUT}/EGE/Pack${pack}" "${OUT}/Variants/EGE/Pack${pack}")
  run("${VRFTOOL}" pack "${dir}" "${OUT}/EGE/Pack${pack}/${number}.vrf")
  run("${VRFTOOL}" pack "${dir}" "${OUT}/Variants/EGE/Pack${pack}/${number}.vrfp")
  run("${VRFTOOL}" check "${OUT}/Variants/EGE/Pack${pack}/${number}.vrfp")
  math(EXPR i "${i} + 1")
endforeach()

run("${VRFTOOL}" register "${OUT}" 0)
run("${VRFTOOL}" register "${OUT}" 1)
run("${VRFTOOL}" register "${OUT}" 2)
