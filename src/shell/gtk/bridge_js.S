/* The page-side shell object's source (bridge.js), embedded as text. */
  .section .rodata.ivlora_bridge,"a"
  .globl ivlora_bridge_js
  .type ivlora_bridge_js, @object
ivlora_bridge_js:
  .incbin IVLORA_BRIDGE_JS_PATH
  .globl ivlora_bridge_js_end
ivlora_bridge_js_end:
  .byte 0
  .section .note.GNU-stack,"",@progbits
