// Undefines the description macros between the passes of IdlDeclare.h and IdlTable.h.
// Deliberately without include guard.
#undef COM_LIBRARY
#undef COM_COCLASS
#undef COM_INTERFACE
#undef COM_END
#undef COM_PROP
#undef COM_PROPGET
#undef COM_PROPPUT
#undef COM_PROPPUTREF
#undef COM_PROPGET_ARGS
#undef COM_PROPPUT_ARGS
#undef COM_PROPPUTREF_ARGS
#undef COM_METHOD
#undef COM_METHOD_RET
#undef COM_METHOD_OPT
#undef COM_METHOD_RET_OPT
#undef COM_DISPINTERFACE
#undef COM_EVENT
