# The same sources give the same program whatever folders they are built in:
# the compiler writes paths relative to the source and build folders into the
# debug information (and so into the build ID, which hashes it) and into
# __FILE__. When one folder holds the other, the longer path is mapped last,
# since the last matching map wins.
set(folders "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
string(LENGTH "${PROJECT_SOURCE_DIR}" source_length)
string(LENGTH "${PROJECT_BINARY_DIR}" binary_length)
if(source_length GREATER binary_length)
    list(REVERSE folders)
endif()
foreach(folder IN LISTS folders)
    add_compile_options(-ffile-prefix-map=${folder}=.)
endforeach()
unset(folders)
unset(source_length)
unset(binary_length)

# moc's files include each header by its path relative to the moc file, which
# depends on where the build folder is; found on the target's include path
# instead, the header is named the same from every build folder.
set(CMAKE_AUTOMOC_PATH_PREFIX ON)

# Folders that `cmake --install` creates get the same modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
