# split_places(records image places): of the S1 RECORDS, those of the RAM
# image (below $4000) into IMAGE and those of the loader's table of delay
# places (from $4000 on) into PLACES.
function(split_places records image places)
  set(inRam "")
  set(table "")
  foreach(record IN LISTS records)
    string(SUBSTRING "${record}" 4 4 address)
    math(EXPR address "0x${address}")
    if(address LESS 16384)
      list(APPEND inRam "${record}")
    else()
      list(APPEND table "${record}")
    endif()
  endforeach()
  set(${image} ${inRam} PARENT_SCOPE)
  set(${places} ${table} PARENT_SCOPE)
endfunction()
