# The protections that Debian's build flags give every package: a
# position-independent executable, stack protection, checked string and memory
# functions, and relocations made read-only before the program runs. For every
# language of the project (project() names them), so that a C target gets them
# as the C++ ones do.
include(CheckCompilerFlag)
include(CheckPIESupported)

get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
check_pie_supported(LANGUAGES ${languages})
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)

set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
foreach(language IN LISTS languages)
    set(in_language "$<COMPILE_LANGUAGE:${language}>")

    # Not every target has these two (-fcf-protection is x86 only).
    foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "KELSOR_${language}_HAS${flag}" result)
        check_compiler_flag(${language} ${flag} ${result})
        if(${result})
            add_compile_options("$<${in_language}:${flag}>")
        endif()
    endforeach()

    # The checked functions need the optimiser (glibc warns without it), so the
    # Debug builds, the sanitizers' among them, go without. -U first: a
    # compiler that sets another level would otherwise make it a redefinition.
    # A level given in the flags (a distribution's CPPFLAGS, which debhelper
    # adds to CFLAGS and CXXFLAGS) is the builder's choice, and stays.
    if(NOT CMAKE_${language}_FLAGS MATCHES "_FORTIFY_SOURCE")
        set(fortified "$<AND:${in_language},${optimised}>")
        add_compile_options("$<${fortified}:-U_FORTIFY_SOURCE>" "$<${fortified}:-D_FORTIFY_SOURCE=2>")
    endif()
endforeach()
unset(optimised)
unset(in_language)
unset(fortified)

add_link_options(LINKER:-z,relro LINKER:-z,now)
