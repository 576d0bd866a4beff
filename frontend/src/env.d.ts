// Set by the build: true only where the app-automation test page may be shown.
declare const __APP_TEST_PAGE__: boolean;
