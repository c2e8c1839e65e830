/* Plays the driver: its export is what the importer needs. */
__attribute__((visibility("default"))) int PlatformExporterValue(void) { return 7; }
