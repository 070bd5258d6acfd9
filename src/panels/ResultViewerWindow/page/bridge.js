// Runs before the result page's own script: offers the page one handler per message name, as
// `window.quillmotMessageHandlers[name].postMessage(payload)`, over the window's web channel.
// Messages posted before the channel is up are kept and sent once it is.
(function () {
  const names = ['quillmotInteraction', 'quillmotContentHeight', 'quillmotMarkdownChanged', 'quillmotCopyPlain',
    'quillmotCopyMarkdown', 'quillmotSaveHTML', 'quillmotContinueInChatGPT', 'quillmotOpenURL'];
  let viewer = null;
  const waiting = [];
  const handlers = {};
  names.forEach(function (name) {
    handlers[name] = Object.freeze({
      postMessage: function (payload) {
        const value = payload === undefined ? null : payload;
        if (viewer) {
          viewer.post(name, value);
        } else {
          waiting.push([name, value]);
        }
      },
    });
  });
  Object.defineProperty(window, 'quillmotMessageHandlers', { value: Object.freeze(handlers) });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    viewer = channel.objects.viewer;
    waiting.splice(0).forEach(function (message) { viewer.post(message[0], message[1]); });
  });
}());
