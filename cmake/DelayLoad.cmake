# Delay-load import libraries for system DLLs of the Windows build. A library imported the
# ordinary way is mapped, with everything it imports, before the program's first line runs,
# looked for beside the program first; delay-loaded, it is mapped at its first call, after the
# program has limited the search to the system folder (uSystemLibraries.h).
#
#   qm_delay_load_library(NAME)  gives the imported target qm_NAME_delay (e.g. qm_user32_delay),
#                                the functions of mingw-w64's libNAME.a loaded at first use.
function(qm_delay_load_library name)
  set(import /usr/${QM_MINGW_TRIPLE}/lib/lib${name}.a)
  set(dir ${CMAKE_BINARY_DIR}/delayload)
  set(out ${dir}/lib${name}_delay.a)
  if(NOT EXISTS ${out} OR ${import} IS_NEWER_THAN ${out})
    file(MAKE_DIRECTORY ${dir})
    execute_process(COMMAND ${QM_MINGW_TRIPLE}-nm ${import} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot read ${import}")
    endif()
    # The functions the import library offers: each has a code stub (T) of its own name.
    string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_@]*" stubs "${symbols}")
    set(def "LIBRARY ${name}.dll\nEXPORTS\n")
    foreach(stub ${stubs})
      string(REGEX REPLACE "^[0-9a-f]+ T " "" function "${stub}")
      string(APPEND def "  ${function}\n")
    endforeach()
    file(WRITE ${dir}/${name}.def "${def}")
    execute_process(COMMAND ${QM_MINGW_TRIPLE}-dlltool --input-def ${dir}/${name}.def --dllname ${name}.dll
                            --output-delaylib ${out}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dlltool cannot make ${out}")
    endif()
  endif()
  add_library(qm_${name}_delay STATIC IMPORTED GLOBAL)
  set_target_properties(qm_${name}_delay PROPERTIES IMPORTED_LOCATION ${out})
endfunction()
