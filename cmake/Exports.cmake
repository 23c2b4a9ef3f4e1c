# The libraries export the names of the project's own namespaces and nothing
# else. Hidden visibility keeps most names in; a version script also keeps in
# what the standard library's headers would export, such as the instantiations
# of its templates that the libraries make for their own use.
#
# The patterns are mangled names: a member or function of the namespace (also
# const, volatile and reference-qualified members), its vtables, VTTs and type
# information, thunks to its virtual functions, guard variables and statics
# local to its functions, and its thread-local wrappers.
set(INV_NAMESPACES Zef Inventory Fru Hardware Dovik Cell)
set(INV_EXPORT_FORMS N NK NV NVK NR NO NKR NKO TVN TTN TIN TSN Th*_N Th*_NK Tv*_N Tv*_NK Tc*_N GVN GVZN
  ZN ZNK THN TWN)
set(patterns "")
foreach(ns IN LISTS INV_NAMESPACES)
  string(LENGTH ${ns} length)
  foreach(form IN LISTS INV_EXPORT_FORMS)
    string(APPEND patterns "    _Z${form}${length}${ns}*;\n")
  endforeach()
endforeach()
set(INV_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/exports.map)
file(CONFIGURE OUTPUT ${INV_VERSION_SCRIPT} CONTENT "{\n  global:\n${patterns}  local: *;\n};\n")

function(inv_export_namespaces target)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${INV_VERSION_SCRIPT}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${INV_VERSION_SCRIPT})
endfunction()
