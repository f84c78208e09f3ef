# Runs widl on an IDL file: header, IID definitions and, when asked, the type library.
find_program(ROB_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
set(ROB_WIDL_IMPORTS /usr/include/wine/wine/windows CACHE PATH "Folder with the standard IDL imports")
set(ROB_WINE_TLB_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "Folder with stdole2.tlb")
set(ROB_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ROB_GENERATED_DIR})

# rob_widl(<idl> [TLB] [DEPENDS <idl>...]) sets <stem>_HEADER, <stem>_IIDS and <stem>_TLB.
function(rob_widl idl)
  cmake_parse_arguments(W "TLB" "" "DEPENDS" ${ARGN})
  get_filename_component(stem ${idl} NAME_WE)
  get_filename_component(idl_abs ${idl} ABSOLUTE)
  get_filename_component(idl_dir ${idl_abs} DIRECTORY)
  set(h ${ROB_GENERATED_DIR}/${stem}.h)
  set(i ${ROB_GENERATED_DIR}/${stem}_i.c)
  set(flags -m64 -I${ROB_WIDL_IMPORTS} -I${idl_dir})
  add_custom_command(OUTPUT ${h}
    COMMAND ${ROB_WIDL} ${flags} -h -o ${h} ${idl_abs}
    DEPENDS ${idl_abs} ${W_DEPENDS} VERBATIM)
  add_custom_command(OUTPUT ${i}
    COMMAND ${ROB_WIDL} ${flags} -u -o ${i} ${idl_abs}
    DEPENDS ${idl_abs} ${W_DEPENDS} VERBATIM)
  set(${stem}_HEADER ${h} PARENT_SCOPE)
  set(${stem}_IIDS ${i} PARENT_SCOPE)
  if(W_TLB)
    set(t ${ROB_GENERATED_DIR}/${stem}.tlb)
    add_custom_command(OUTPUT ${t}
      COMMAND ${ROB_WIDL} ${flags} -L${ROB_WINE_TLB_DIR} -t -o ${t} ${idl_abs}
      DEPENDS ${idl_abs} ${W_DEPENDS} VERBATIM)
    set(${stem}_TLB ${t} PARENT_SCOPE)
  endif()
endfunction()
