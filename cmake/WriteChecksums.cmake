# Run by CPack before it packs the Windows zip: writes SHA256SUMS over every
# file of the package, in the format `sha256sum -c` reads.
file(GLOB_RECURSE files RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  if(file MATCHES "(^|/)SHA256SUMS$")
    continue()
  endif()
  file(SHA256 "${CPACK_TEMPORARY_DIRECTORY}/${file}" sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/SHA256SUMS" "${sums}")
