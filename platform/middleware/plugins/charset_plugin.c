/* Converter plug-in for the charset manager: it only names itself. */
const char* LQ_CHARSET_PluginName(void) { return "charset"; }
