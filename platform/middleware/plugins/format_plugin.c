/* Demuxer plug-in for the player middleware: it only names itself. */
#ifndef LQ_PLUGIN_NAME
#define LQ_PLUGIN_NAME "format"
#endif

const char* LQ_FORMAT_PluginName(void) { return LQ_PLUGIN_NAME; }
