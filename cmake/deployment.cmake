# Deployment values: each a cache variable of the name the program reads from
# its environment, compiled in as the default that the environment overrides.
# The list matches the table in src/core/deployment.cpp.
set(VESTREL_DEPLOYMENT_VARIABLES
  VESTREL_AUTH_CONFIG VESTREL_AUTH_URL VESTREL_AUTH_EMULATOR_URL VESTREL_AUTH_CERTS_URL
  VESTREL_AUTH_ISSUER VESTREL_AUTH_LOOKUP_URL
  VESTREL_GOOGLE_CLIENT_ID VESTREL_GOOGLE_AUTH_URL VESTREL_GOOGLE_TOKEN_URL
  VESTREL_CLOUD_URL VESTREL_WEBSITE_URL VESTREL_COMMUNITY_URL VESTREL_CLOUD_VIEWER_URL
  VESTREL_RELAY_URL VESTREL_RELAY_ANON_KEY)

function(vestrel_generate_deployment output)
  set(entries "")
  foreach(variable ${VESTREL_DEPLOYMENT_VARIABLES})
    set(${variable} "" CACHE STRING "Deployment value ${variable} (the environment overrides it)")
    string(APPEND entries "        {\"${variable}\", R\"deployment(${${variable}})deployment\"},\n")
  endforeach()
  set(VESTREL_DEPLOYMENT_ENTRIES "${entries}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/deployment.cpp.in ${output} @ONLY)
endfunction()
