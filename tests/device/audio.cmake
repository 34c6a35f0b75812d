# Sound device tests: the loaders on files the tests write, the device on OpenAL Soft's silent backend,
# and what it plays recorded through the wave backend. Ogg fixtures come from the asset generator's encoder.
cc_unit_test(device-audio-tests
  SOURCES audio_support.cpp audio_loader_test.cpp audio_device_test.cpp audio_output_test.cpp
  audio_exit_test.cpp
  LIBS device assetgen)
