# cmake -DCLASSIC=loader.s19 -DCHECKED=checked.s19 -DBOOT=boot.s19 -DOUT=file.SX -P TwoImages.cmake
# Writes the loader file with its three RAM images: the classic loader's S1
# records as they are, then the checked loader's S1 records as S2 records
# at $01xxxx (RAM address xxxx) and those of its fast download at $02xxxx,
# then the delay places of the classic loader at $03xxxx and of the checked
# one at $04xxxx (each loader's records from $4000 on: its table of places,
# outside the RAM), then an S9 record. A host that reads S1 records only
# sees the classic loader alone.
function(as_s2 prefix records out)
  set(lines "")
  foreach(record IN LISTS records)
    string(LENGTH "${record}" length)
    string(SUBSTRING "${record}" 2 2 count)
    math(EXPR last "${length} - 2")
    math(EXPR middle "${length} - 6")
    string(SUBSTRING "${record}" 4 ${middle} addressAndData)
    string(SUBSTRING "${record}" ${last} 2 sum)
    # One byte more in the count and the prefix in front of the address:
    # the sum of the bytes grows by 1 + prefix, the checksum (its
    # complement) falls by as much.
    math(EXPR count "0x${count} + 1" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR sum "(0x${sum} + 255 - ${prefix}) % 256" OUTPUT_FORMAT HEXADECIMAL)
    foreach(v IN ITEMS count sum)
      string(REPLACE "0x" "" ${v} "${${v}}")
      string(TOUPPER "${${v}}" ${v})
      string(LENGTH "${${v}}" n)
      if(n EQUAL 1)
        set(${v} "0${${v}}")
      endif()
    endforeach()
    list(APPEND lines "S2${count}0${prefix}${addressAndData}${sum}")
  endforeach()
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/SplitPlaces.cmake)
file(STRINGS ${CLASSIC} classic REGEX "^S1" NO_HEX_CONVERSION)
file(STRINGS ${CHECKED} checked REGEX "^S1" NO_HEX_CONVERSION)
file(STRINGS ${BOOT} boot REGEX "^S1" NO_HEX_CONVERSION)
split_places("${classic}" classic classicPlaces)
split_places("${checked}" checked checkedPlaces)
if(NOT classic OR NOT checked OR NOT boot)
  message(FATAL_ERROR "${CLASSIC}, ${CHECKED} or ${BOOT} holds no S1 record")
endif()
if(NOT classicPlaces OR NOT checkedPlaces)
  message(FATAL_ERROR "${CLASSIC} or ${CHECKED} names no delay place")
endif()
as_s2(1 "${checked}" checkedS2)
as_s2(2 "${boot}" bootS2)
as_s2(3 "${classicPlaces}" classicPlacesS2)
as_s2(4 "${checkedPlaces}" checkedPlacesS2)
set(lines ${classic} ${checkedS2} ${bootS2} ${classicPlacesS2} ${checkedPlacesS2} "S9030000FC")
list(JOIN lines "\n" text)
file(WRITE ${OUT} "${text}\n")
