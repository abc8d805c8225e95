# Shared compiler settings for every target of the project.
add_library(ktv_settings INTERFACE)
target_compile_features(ktv_settings INTERFACE cxx_std_20)
target_compile_options(ktv_settings INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(ktv_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_KEYWORDS
  QT_NO_FOREACH
)
