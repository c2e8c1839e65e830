/* Plays a peripheral library: it imports from the exporter without linking against it. */
extern int PlatformExporterValue(void);
__attribute__((visibility("default"))) int PlatformImporterValue(void) { return PlatformExporterValue() * 6; }
