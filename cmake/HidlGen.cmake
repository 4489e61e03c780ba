# hidl-gen build glue (filled in with the runtime).
