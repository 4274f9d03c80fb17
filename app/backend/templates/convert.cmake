# Converts the flat ODF sources of the blank templates with LibreOffice, one after another
# (they share one office profile in the build folder).
# -DSOFFICE=... -DSOURCE_DIR=... -DOUTPUT_DIR=... -DPROFILE_DIR=...
foreach(pair "fodt;docx" "fods;xlsx" "fodp;pptx" "fodg;odg")
  list(GET pair 0 source_ext)
  list(GET pair 1 target_ext)
  set(target ${OUTPUT_DIR}/vierge.${target_ext})
  file(REMOVE ${target})
  execute_process(
    COMMAND ${SOFFICE} --headless --norestore --nologo
            -env:UserInstallation=file://${PROFILE_DIR}
            --convert-to ${target_ext} --outdir ${OUTPUT_DIR} ${SOURCE_DIR}/vierge.${source_ext}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  # LibreOffice may end with status 0 without writing anything: the file decides.
  if(NOT status EQUAL 0 OR NOT EXISTS ${target})
    message(FATAL_ERROR "conversion of vierge.${source_ext} failed (${status}): ${output}")
  endif()
endforeach()
