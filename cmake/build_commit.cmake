# morvane_build_commit(SOURCE_DIR TEXT_VAR FILES_VAR): TEXT_VAR becomes
# " (commit HASH)" when SOURCE_DIR is the top of a git checkout, also one
# another user owns; " (commit unknown)" when SOURCE_DIR holds a .git that
# git cannot read (or there is no git); else "" (a tree without its history,
# a checkout without a commit, or one inside another project's checkout).
# FILES_VAR lists the checkout's files that move with its HEAD, for CMake to
# run again when they change.
function(morvane_build_commit source_dir text_var files_var)
    set(text "")
    set(files "")
    find_program(MORVANE_GIT git)
    set(top "")
    if(MORVANE_GIT)
        _morvane_git(top "${source_dir}" rev-parse --show-toplevel)
        _morvane_git(commit "${source_dir}" rev-parse --short=12 --verify -q HEAD)
        if(top AND commit)
            file(REAL_PATH "${top}" top)
            file(REAL_PATH "${source_dir}" source_top)
            if(top STREQUAL source_top)
                set(text " (commit ${commit})")
                _morvane_git(branch "${source_dir}" symbolic-ref -q HEAD)
                foreach(name HEAD logs/HEAD ${branch})
                    _morvane_git(path "${source_dir}" rev-parse --git-path ${name})
                    if(path)
                        file(REAL_PATH "${path}" path BASE_DIRECTORY "${source_dir}")
                        if(EXISTS "${path}")
                            list(APPEND files "${path}")
                        endif()
                    endif()
                endforeach()
            endif()
        endif()
    endif()
    if(NOT top AND EXISTS "${source_dir}/.git")
        set(text " (commit unknown)")
    endif()
    set(${text_var} "${text}" PARENT_SCOPE)
    set(${files_var} "${files}" PARENT_SCOPE)
endfunction()

# _morvane_git(VAR DIR ARGS...): git's answer in DIR, or "" when it fails.
# A clone that another user owns is read too: git refuses it ("dubious
# ownership") unless told it is safe, and building it trusts it already.
function(_morvane_git var dir)
    execute_process(COMMAND "${MORVANE_GIT}" -c safe.directory=* ${ARGN} WORKING_DIRECTORY "${dir}"
        RESULT_VARIABLE result OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT result EQUAL 0)
        set(out "")
    endif()
    set(${var} "${out}" PARENT_SCOPE)
endfunction()
