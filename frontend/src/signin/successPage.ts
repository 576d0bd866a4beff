// The page the system browser shows after a Google sign-in reached the program.
export const SUCCESS_PAGE = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Vestrel - Authentication Successful</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;font-family:sans-serif;
background:linear-gradient(135deg,#1e3a8a 0%,#3b82f6 100%);color:#fff;text-align:center}
.check{width:72px;height:72px;border-radius:50%;background:#22c55e;display:flex;align-items:center;
justify-content:center;margin:0 auto 24px;font-size:40px}
</style></head>
<body><div><div class="check">&#10003;</div><h1>Authentication Successful!</h1>
<p>You can now close this window and return to Vestrel.</p></div>
<script>setTimeout(function(){window.close()},2000)</script></body></html>`;
