// The enlarged view of an image in the preview, with zoom.
(function () {
  const lightbox = document.getElementById('imageLightbox');
  const image = document.getElementById('lightboxImage');
  const preview = document.getElementById('preview');
  if (!lightbox || !image || !preview) {
    return;
  }
  const zoomStep = 0.25;
  const minimumZoom = 0.5;
  const maximumZoom = 4;
  let zoom = 1;

  function applyZoom(value) {
    zoom = Math.round(Math.min(maximumZoom, Math.max(minimumZoom, value)) * 100) / 100;
    image.style.transform = 'scale(' + zoom + ')';
  }
  function isOpen() {
    return lightbox.classList.contains('open');
  }
  function open(source, alternativeText) {
    image.src = source;
    image.alt = alternativeText || '';
    applyZoom(1);
    lightbox.classList.add('open');
    lightbox.removeAttribute('aria-hidden');
  }
  function close() {
    lightbox.classList.remove('open');
    lightbox.setAttribute('aria-hidden', 'true');
    image.removeAttribute('src');
    image.alt = '';
    applyZoom(1);
  }

  // A page that shows another result closes the view first.
  window.closeImageLightbox = close;

  preview.addEventListener('click', function (event) {
    const target = event.target;
    if (target && target.tagName === 'IMG') {
      event.preventDefault();
      open(target.currentSrc || target.src, target.alt);
    }
  });
  document.getElementById('lightboxZoomIn').addEventListener('click', function () { applyZoom(zoom + zoomStep); });
  document.getElementById('lightboxZoomOut').addEventListener('click', function () { applyZoom(zoom - zoomStep); });
  document.getElementById('lightboxFit').addEventListener('click', function () { applyZoom(1); });
  document.getElementById('lightboxClose').addEventListener('click', close);
  lightbox.addEventListener('click', function (event) {
    if (event.target === lightbox) {
      close();
    }
  });
  document.addEventListener('keydown', function (event) {
    if (!isOpen()) {
      return;
    }
    const key = event.key;
    if (key === 'Escape') {
      close();
    } else if (key === '+' || key === '=') {
      applyZoom(zoom + zoomStep);
    } else if (key === '-') {
      applyZoom(zoom - zoomStep);
    } else if (key === '0' || key === 'f' || key === 'F') {
      applyZoom(1);
    } else {
      return;
    }
    event.preventDefault();
  });
  window.addEventListener('resize', function () {
    if (isOpen() && zoom === 1) {
      applyZoom(1);
    }
  });
}());
