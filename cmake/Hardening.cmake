# The protections that Debian's build flags give every package: a
# position-independent executable, stack protection, checked string and memory
# functions, and relocations made read-only before the program runs.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)

# Not every target has these two (-fcf-protection is x86 only).
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KELSOR_CXX_HAS${flag}" result)
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
        add_compile_options(${flag})
    endif()
endforeach()

# The checked functions need the optimiser (glibc warns without it), so the
# Debug builds, the sanitizers' among them, go without. -U first: a compiler
# or CXXFLAGS that sets another level would otherwise make it a redefinition.
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
unset(optimised)

add_link_options(LINKER:-z,relro LINKER:-z,now)
