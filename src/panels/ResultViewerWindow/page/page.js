// The viewer page: preview and editor, renderer and mode switches, and the messages to the
// window. Opened in a browser it posts nothing and keeps working.

const toolbar = document.querySelector('.toolbar');
const footer = document.querySelector('.footer');
const preview = document.getElementById('preview');
const editor = document.getElementById('editor');
const markdownItRendererButton = document.getElementById('markdownItRendererButton');
const legacyRendererButton = document.getElementById('legacyRendererButton');
const previewButton = document.getElementById('previewButton');
const editButton = document.getElementById('editButton');

const markdownItAvailable = typeof window.markdownit === 'function';
let rendererMode = markdownItAvailable ? 'markdown-it' : 'legacy';
let markdownItRenderer = null;
let mode = 'preview';
let pageTitle = originalTitle;
let currentThemeMode = initialThemeMode;
let pageImages = localImageDataURLs;
// The viewer's page loads ahead of its result; until the result arrives it reports no height.
let resultShown = !pageAwaitsResult;

editor.value = originalMarkdown;

// Posts only when the window offers a handler of that name.
function postMessage(name, payload) {
  const handlers = window.quillmotMessageHandlers;
  if (handlers && handlers[name] && typeof handlers[name].postMessage === 'function') {
    handlers[name].postMessage(payload);
  }
}

function applyThemeMode() {
  if (currentThemeMode === 'light' || currentThemeMode === 'dark') {
    document.documentElement.setAttribute('data-theme', currentThemeMode);
  } else {
    document.documentElement.removeAttribute('data-theme');
  }
}

function renderContent(markdown) {
  if (rendererMode === 'markdown-it' && markdownItAvailable) {
    if (!markdownItRenderer) {
      markdownItRenderer = createMarkdownItRenderer(window.markdownit, pageImages);
    }
    return markdownItRenderer.render(markdown);
  }
  return renderFallbackMarkdown(markdown, pageImages);
}

// The request block and the rendered answer of the editor's current text.
function renderedDocumentHTML() {
  const sections = splitMarkdownSections(editor.value);
  return questionHTML(metadataField('Question', sections.metadata)) + renderContent(sections.content);
}

function refreshPreview() {
  preview.innerHTML = renderedDocumentHTML();
  notifyContentHeight();
}

// Each switch of a pair says on the accessibility bus whether it is the one on, as its colour
// says on the screen. A switch's checked state, not a toggle button's pressed one: the bus hears a
// toggle button's change as a change of its checked state, which it always reports off.
function showPressed(button, pressed) {
  button.classList.toggle('active', pressed);
  button.setAttribute('aria-checked', pressed ? 'true' : 'false');
}

function updateModeButtons() {
  showPressed(previewButton, mode === 'preview');
  showPressed(editButton, mode === 'edit');
}

function updateRendererButtons() {
  showPressed(markdownItRendererButton, rendererMode === 'markdown-it');
  showPressed(legacyRendererButton, rendererMode === 'legacy');
  markdownItRendererButton.disabled = mode === 'edit' || !markdownItAvailable;
  legacyRendererButton.disabled = mode === 'edit';
}

function setRendererMode(requested) {
  rendererMode = requested === 'markdown-it' && markdownItAvailable ? 'markdown-it' : 'legacy';
  updateRendererButtons();
  refreshPreview();
}

function setMode(requested) {
  const leavingEditor = mode === 'edit' && requested !== 'edit';
  mode = requested === 'edit' ? 'edit' : 'preview';
  document.body.classList.toggle('editing', mode === 'edit');
  updateModeButtons();
  updateRendererButtons();
  if (mode === 'edit') {
    editor.focus();
  }
  if (leavingEditor) {
    refreshPreview();
  } else {
    notifyContentHeight();
  }
}

function updatePreviewImageFit() {
  const styles = window.getComputedStyle(preview);
  const reserved = toolbar.offsetHeight + footer.offsetHeight + parseFloat(styles.paddingTop || '0')
    + parseFloat(styles.paddingBottom || '0') + 28;
  const available = Math.max(160, Math.floor(window.innerHeight - reserved));
  document.documentElement.style.setProperty('--preview-image-max-height', available + 'px');
}

function notifyContentHeight() {
  if (!resultShown) {
    return;
  }
  window.requestAnimationFrame(function () {
    updatePreviewImageFit();
    const pane = mode === 'edit' ? editor : preview;
    const height = Math.ceil(toolbar.offsetHeight + footer.offsetHeight + pane.scrollHeight);
    postMessage('quillmotContentHeight', height);
  });
}

markdownItRendererButton.addEventListener('click', function () { setRendererMode('markdown-it'); });
legacyRendererButton.addEventListener('click', function () { setRendererMode('legacy'); });
previewButton.addEventListener('click', function () { setMode('preview'); });
editButton.addEventListener('click', function () { setMode('edit'); });

editor.addEventListener('input', function () {
  refreshPreview();
  postMessage('quillmotMarkdownChanged', editor.value);
});

document.getElementById('copyButton').addEventListener('click', function () {
  postMessage('quillmotCopyPlain', editor.value);
});
document.getElementById('copyMarkdownButton').addEventListener('click', function () {
  postMessage('quillmotCopyMarkdown', editor.value);
});
document.getElementById('continueButton').addEventListener('click', function () {
  postMessage('quillmotContinueInChatGPT', editor.value);
});
document.getElementById('saveHTMLButton').addEventListener('click', function () {
  postMessage('quillmotSaveHTML', {
    title: pageTitle,
    themeMode: currentThemeMode,
    contentHTML: renderedDocumentHTML(),
  });
});

// Links never navigate the page; the window decides what opens.
document.addEventListener('click', function (event) {
  const link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
  if (!link) {
    return;
  }
  event.preventDefault();
  postMessage('quillmotOpenURL', link.href);
});

['click', 'scroll', 'keydown', 'wheel', 'pointerdown'].forEach(function (type) {
  window.addEventListener(type, function () { postMessage('quillmotInteraction', 'pin'); }, { passive: true });
});
window.addEventListener('resize', notifyContentHeight);

// Shows a result afresh: preview mode, the preferred renderer, the top of the page.
function showResult(result) {
  pageTitle = String(result.title);
  document.title = pageTitle;
  currentThemeMode = result.themeMode;
  pageImages = result.images || {};
  markdownItRenderer = null;
  rendererMode = markdownItAvailable ? 'markdown-it' : 'legacy';
  editor.value = String(result.markdown);
  if (typeof window.closeImageLightbox === 'function') {
    window.closeImageLightbox();
  }
  mode = 'preview';
  document.body.classList.remove('editing');
  updateModeButtons();
  updateRendererButtons();
  resultShown = true;
  applyThemeMode();
  refreshPreview();
  window.scrollTo(0, 0);
}

// A page loaded ahead of its result renders a sample while it waits: the first answer otherwise
// pays for the renderer's cold code and the first layout of each kind of block (its fonts
// included), about twice what rendering it takes afterwards.
const warmUpSample = [
  '# Heading', '', 'A paragraph with **bold**, *italic*, `code` and a [link](https://example.com).', '',
  '## Second heading', '', '- an item', '- another item with `code`', '  1. nested', '  2. list', '',
  '> A quotation that runs on', '> over two lines.', '', '```js', 'function add(a, b) {', '  return a + b;', '}',
  '```', '', '| Column | Value |', '| --- | --- |', '| one | 1 |', '| two | 2 |', '', '---', '',
  '### Third heading', '', '1. first', '2. second', '', 'Text with ~~strike~~ and a line  ', 'break.', '',
].join('\n');

function warmUpRendering() {
  if (resultShown) {
    return;
  }
  const sample = Array(8).fill(warmUpSample).join('\n');
  const shownBefore = preview.innerHTML;
  for (let pass = 0; pass < 2; ++pass) {
    preview.innerHTML = questionHTML('A question about the sample') + renderContent(sample);
    void preview.scrollHeight;
  }
  markdownItRenderer = null;
  preview.innerHTML = shownBefore;
}

// A while after the load: a result that was waiting for the page comes first and needs no
// warming, and the window hears of the loaded page without waiting for this.
if (!resultShown) {
  window.addEventListener('load', function () { window.setTimeout(warmUpRendering, 200); });
}

updateModeButtons();
updateRendererButtons();
